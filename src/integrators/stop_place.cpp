/*
 * Keeps the shared place record and StoreAt's cold path.
 */
#include "integrators/stop_place.h"

#include "platform/precision.h"

IntegrationPlace g_integrationPlace;

void StoreFailed(long double value, StoreSite site, int equation, const char* place) {
  // Recorded first, since StoreDouble must not return for this value.
  g_integrationPlace.Store = site;
  g_integrationPlace.Equation = equation;
  g_integrationPlace.StoredValue = value;
  StoreDouble(value, place);
  __builtin_unreachable();
}
