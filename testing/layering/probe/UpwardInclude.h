// Read by the test layering_probe as a header of the reader: an include of the user interface,
// which the reader may not name.
#include "Mfc.h"
