// What the class-info walker reports to: the kind of the class, each field, method and
// constructor with the inheritance level it was found at (0: the class walked), and the super
// types it could not follow. The proxy generator is one; a test can record a walk with its own.
#ifndef KAVRIN_CLASS_INFO_RECEIVER_H
#define KAVRIN_CLASS_INFO_RECEIVER_H

#include "MemberRecords.h"

#include <cstdint>
#include <string>

class ClassInfoReceiver {
 public:
  virtual ~ClassInfoReceiver() = default;

  virtual void setIsInterface(bool isInterface) = 0;
  virtual void addField(const FieldDescriptor& field, int16_t level) = 0;
  virtual void addMethod(const MethodDescriptor& method, int16_t level) = 0;
  virtual void addConstructor(const MethodDescriptor& constructor, int16_t level) = 0;

  // A super type ('/'-separated) that cannot be loaded: no module holds it (`problem` empty) or
  // its class file cannot be read (`problem` says why). It and its own super types are not walked.
  virtual void superTypeMissing(const std::string& superType, const std::string& problem) = 0;
  // A super type that a chain of super types leads back to: the chain is cut there.
  virtual void superTypeCycle(const std::string& superType) = 0;
  // A super type not followed because it lies `level` steps up, past the repository's limit.
  virtual void superTypesTooDeep(const std::string& superType, int level) = 0;
  // A class-file tree that cannot be walked whole: that of the super type `typeName`, or of the
  // class itself when it is empty.
  virtual void walkError(const std::string& typeName, const std::string& error) = 0;
};

#endif
