// The class entries of an archive or of a Java image, as the "Add Java Classes" dialog lists them.
#ifndef KAVRIN_ARCHIVE_LISTING_H
#define KAVRIN_ARCHIVE_LISTING_H

#include <string>
#include <vector>

// Class entries of a .zip, .jar or .jmod archive (any case of the suffix), in archive order, each
// name once, none whose name leads out of the archive ("../x/Y.class", "/x/Y.class"), as no JVM
// loads a class by such a name; a .jmod module gives its entries under classes/ without that prefix; a Java image
// (".../lib/modules") or one module of it (".../lib/modules/java.base") gives its classes as
// "java/lang/String.class". Returns their number; out is replaced only when there is at least
// one. 0 for any other path and for an archive that cannot be read; for a damaged image `error`
// (when given) receives the reason.
int listArchiveClasses(std::string path, std::vector<std::string>* out, std::string* error = nullptr);

#endif
