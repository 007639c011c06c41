/*
 * Defines five process-wide name sets and one name map, and clearGeneratedClassSets, which empties
 * all six of them at once.
 */
#include "GeneratedClassSets.h"

std::set<std::string> referencedClasses;
std::map<std::string, std::string> referencedJavaTypes;
std::set<std::string> generatedProxies;
std::set<std::string> generatedImpls;
std::set<std::string> generatedDelegators;

void clearGeneratedClassSets() {
  referencedClasses.clear();
  referencedJavaTypes.clear();
  generatedProxies.clear();
  generatedImpls.clear();
  generatedDelegators.clear();
}
