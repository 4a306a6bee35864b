/* bench_s57's peer: reads an S-57 cell with its updates through GDAL's C API and visits every
 * feature of every layer (fields and geometry), as the chart loader reads every feature. */
#include <gdal.h>
#include <ogr_api.h>

#include <stddef.h>

/* Returns the number of features read, or -1 when GDAL cannot open the cell. *fieldSum gets a
 * sum over the integer fields so the work cannot be skipped. With keepOpen, the dataset is
 * left open and returned in *dataset (for measuring what it holds); close it with
 * s57GdalPeerClose. */
long s57GdalPeerRead(const char* path, long* fieldSum, int keepOpen, void** dataset)
{
    static int registered = 0;
    if (!registered) {
        GDALAllRegister();
        registered = 1;
    }
    const char* options[] = {"UPDATES=APPLY", "RETURN_PRIMITIVES=ON", "RETURN_LINKAGES=ON", "LNAM_REFS=ON", NULL};
    GDALDatasetH ds = GDALOpenEx(path, GDAL_OF_VECTOR | GDAL_OF_READONLY, NULL, options, NULL);
    if (ds == NULL)
        return -1;
    long count = 0;
    long sum = 0;
    const int layers = GDALDatasetGetLayerCount(ds);
    for (int l = 0; l < layers; ++l) {
        OGRLayerH layer = GDALDatasetGetLayer(ds, l);
        OGR_L_ResetReading(layer);
        OGRFeatureH feature;
        while ((feature = OGR_L_GetNextFeature(layer)) != NULL) {
            const int fields = OGR_F_GetFieldCount(feature);
            for (int i = 0; i < fields; ++i) {
                if (OGR_F_IsFieldSetAndNotNull(feature, i))
                    sum += OGR_F_GetFieldAsInteger(feature, i);
            }
            OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
            if (geometry != NULL)
                sum += OGR_G_GetPointCount(geometry);
            OGR_F_Destroy(feature);
            ++count;
        }
    }
    *fieldSum = sum;
    if (keepOpen && dataset != NULL)
        *dataset = ds;
    else
        GDALClose(ds);
    return count;
}

void s57GdalPeerClose(void* dataset)
{
    if (dataset != NULL)
        GDALClose((GDALDatasetH)dataset);
}
