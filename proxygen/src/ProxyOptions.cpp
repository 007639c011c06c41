// The one value of the generator's process-wide options, and its members under the names the
// callers have always used.
#include "ProxyOptions.h"

#include "ProxyGenerator.h"

ProxyOptions proxyOptions;

bool& fieldsExcludeInherited = proxyOptions.fieldsExcludeInherited;
bool& fieldsExcludeRegular = proxyOptions.fieldsExcludeRegular;
bool& fieldsExcludePrivate = proxyOptions.fieldsExcludePrivate;
bool& fieldsExcludeProtected = proxyOptions.fieldsExcludeProtected;
bool& methodsExcludeInherited = proxyOptions.methodsExcludeInherited;
bool& methodsExcludeRegular = proxyOptions.methodsExcludeRegular;
bool& methodsExcludePrivate = proxyOptions.methodsExcludePrivate;
bool& methodsExcludeProtected = proxyOptions.methodsExcludeProtected;
bool& addFieldPrefix = proxyOptions.addFieldPrefix;
bool& addMethodPrefix = proxyOptions.addMethodPrefix;

std::map<std::string, std::string>*& nameSubstitutions = proxyOptions.nameSubstitutions;
