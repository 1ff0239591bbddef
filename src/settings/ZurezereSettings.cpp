#include "settings/ZurezereSettings.h"
