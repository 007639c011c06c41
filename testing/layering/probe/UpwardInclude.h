// Read by the test layering_probe as a header of the reader: includes of the user interface,
// which the reader may not name, one quoted and one in angle brackets (the include folders find
// either).
#include "Mfc.h"
#include <WinUser.h>
