#include "DivisionTestSupport.h"
