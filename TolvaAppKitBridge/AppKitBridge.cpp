#include "TolvaAppKitBridge/AppKitBridge.h"
