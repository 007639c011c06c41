// The registry's contents in memory and their .reg text form.
//
// File layout (the .reg format of version 5.00, UTF-8):
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor]
//   "Name"="text with \\ and \" escaped"
//   @="default value"
//   "Count"=dword:0000002a
//   "Blob"=hex:01,02,ff
//   "Other"=hex(2):25,41,25,00      (any other type: its number in hex and the raw bytes;
//                                    REG_SZ text with a line break is written as hex(1))
// Reading also accepts "[-KEY]" (delete a key), "name"=- (delete a value), ';' comments,
// hex lists continued on the next line after a trailing '\', and the header "REGEDIT4".
#pragma once

#include "Registry.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace registry {
namespace detail {

enum RootIndex { kClassesRoot = 0, kCurrentUser = 1, kLocalMachine = 2, kRootCount = 3 };

// "HKEY_LOCAL_MACHINE" for kLocalMachine and so on.
const char* rootName(int root);
// Long or short root name ("HKEY_CURRENT_USER", "HKCU"), case ignored. -1 when unknown.
int rootFromName(const std::string& name);
// The root index of a predefined HKEY, -1 for any other value.
int rootFromHandle(HKEY key);
HKEY rootHandle(int root);

std::string fold(const std::string& text);

struct Value {
  std::string name;  // empty: the default value
  DWORD type = REG_SZ;
  std::string data;  // REG_SZ and REG_EXPAND_SZ: the text without terminator; else raw bytes
};

// A key with its subkeys and values. A value is found or set by its name in constant time (taking
// one out costs time in their number), a subkey in time logarithmic in their number, and an
// enumeration of either in order costs constant time a step: a registry file of a thousand JDKs,
// or a key of a million values, reads in time that grows with its size.
class Key {
 public:
  typedef std::map<std::string, std::unique_ptr<Key>> Children;

  Key() = default;
  Key(Key&& other) noexcept;
  Key& operator=(Key&& other) noexcept;

  std::string name;

  // By folded name: sorted, case ignored.
  const Children& children() const { return children_; }
  Key* child(const std::string& childName) const;
  // The child at `index` in the order of children(), or null past their end. Each call after the
  // one before it in that order takes constant time: where the last call ended is kept until
  // the children change.
  const Key* childAt(size_t index) const;
  // Returns the child, creating it when missing (`created` tells which).
  Key& ensureChild(const std::string& childName, bool* created = nullptr);
  bool removeChild(const std::string& childName);

  // In the order they were added.
  const std::vector<Value>& values() const { return values_; }
  const Value* findValue(const std::string& valueName) const;
  // A value of a name the key holds (case ignored) keeps the case it was first given.
  void setValue(const Value& value);
  void setValue(Value&& value);
  bool removeValue(const std::string& valueName);
  void clear();

 private:
  void forgetCursor() const { cursorValid_ = false; }

  Children children_;
  std::vector<Value> values_;
  std::unordered_map<std::string, size_t> valueIndex_;  // folded name to its place in values_
  mutable bool cursorValid_ = false;
  mutable size_t cursorIndex_ = 0;
  mutable Children::const_iterator cursor_;
};

struct Tree {
  Key roots[kRootCount];
  Tree();
  // The key at `path` below `root`, or null.
  Key* find(int root, const std::vector<std::string>& path);
};

// One step of a .reg text. A step that sets or deletes a value belongs to the key of the step
// before it that names a key, whose path it does not repeat (its `path` is empty).
struct RegOp {
  enum Kind { kKey, kDeleteKey, kSetValue, kDeleteValue } kind = kKey;
  int root = kLocalMachine;
  std::vector<std::string> path;
  Value value;
  int line = 0;
};

// Reads .reg text into steps. On failure returns false and "line N: what is wrong".
bool parseRegText(const std::string& text, std::vector<RegOp>& ops, std::string& error);
// Applies the steps to the tree; steps handed over with std::move give their values to it.
void applyOps(std::vector<RegOp> ops, Tree& tree);

// The whole registry as .reg text.
std::string formatTree(const Tree& tree);
// One key with everything below it as .reg text; `fullPath` is its name with the root.
std::string formatKey(const Key& key, const std::string& fullPath);

// Splits "a\b\c" into its names; empty names (doubled or outer '\') are skipped.
// Returns false for a name that cannot be stored (longer than 255 characters, a line break)
// or a path more than 512 keys deep; `problem`, when given, then names the limit passed.
bool splitKeyPath(const std::string& text, std::vector<std::string>& names, std::string* problem = nullptr);
// Splits "HKLM\SOFTWARE\X" into root and names. False when the root is unknown or the names
// cannot be stored; `problem`, when given, then says which.
bool parseFullKeyPath(const std::string& text, int& root, std::vector<std::string>& names,
                      std::string* problem = nullptr);
std::string joinKeyPath(int root, const std::vector<std::string>& names);
bool validValueName(const std::string& name);

// A copy of the registry file as it is now (no lock held afterwards).
LONG loadSnapshot(Tree& tree);

}  // namespace detail
}  // namespace registry
