#include "testsupport/TestHelpers.h"
