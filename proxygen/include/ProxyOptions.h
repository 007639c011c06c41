// The generator's process-wide options, held in one value: the global filter switches, the name
// prefixes and the user's name substitutions. Every generator of the process reads them; the
// setters of ProxyGenerator.h and the generation run set them. The names of ProxyGenerator.h
// (fieldsExcludeInherited, addFieldPrefix, ...) and of TypeMapping.h (nameSubstitutions) refer
// to the members of this value.
#pragma once

#include <map>
#include <string>

struct ProxyOptions {
  // --- Global filter switches (false at start) -------------------------------------------------
  bool fieldsExcludeInherited = false;   // the walker reports no fields of super types
  bool fieldsExcludeRegular = false;     // drop fields with default access
  bool fieldsExcludePrivate = false;     // drop private fields; protected ones one level up
  bool fieldsExcludeProtected = false;   // drop protected fields of the class
  bool methodsExcludeInherited = false;  // the walker reports no methods of super types
  bool methodsExcludeRegular = false;    // drop methods and constructors with default access
  bool methodsExcludePrivate = false;    // drop private ones; protected methods one level up
  bool methodsExcludeProtected = false;  // drop protected methods and constructors of the class

  // --- Name prefixes ---------------------------------------------------------------------------
  bool addFieldPrefix = false;   // field-derived C++ names get "fld_"
  bool addMethodPrefix = false;  // method-derived C++ names get "mth_"

  // --- Name substitutions ----------------------------------------------------------------------
  // Java name to the name that replaces it in C++, owned by the generator dialog; null when there
  // are none. The generation run points it at the dialog's map while it generates.
  std::map<std::string, std::string>* nameSubstitutions = nullptr;
};

// The one value of the process.
extern ProxyOptions proxyOptions;
