#include "app/ConversionRun.h"
