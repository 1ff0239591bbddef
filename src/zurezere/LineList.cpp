#include "zurezere/LineList.h"
