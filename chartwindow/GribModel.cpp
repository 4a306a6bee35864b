/*
 * Keeps the single grid model, allocated once and never destroyed, even at exit.
 */
#include "chartwindow/GribModel.h"

namespace marlix {

GribModel* GribModel::grib()
{
    static GribModel* instance = new GribModel();
    return instance;
}

} // namespace marlix
