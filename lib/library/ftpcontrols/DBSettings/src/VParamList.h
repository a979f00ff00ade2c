#ifndef GF_DBSETTINGS_VPARAMLIST_H
#define GF_DBSETTINGS_VPARAMLIST_H

#include <list>

// Int values bound in order to a compiled statement's parameters 1, 2, ...
typedef std::list<int> VParamList;

#endif
