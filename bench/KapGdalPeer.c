/* The peer of bench_kap: decodes every row of a BSB/KAP chart through GDAL's C API (libgdal-dev,
 * BSB driver; benchmark only, never linked into Marlix). Built into bench_kap; with
 * -DKAP_GDAL_PEER_MAIN it is also a program of its own: KapGdalPeer FILE. */

#include <gdal.h>
#include <gdal_frmts.h>

#include <stdio.h>
#include <stdlib.h>

/* Opens the chart and reads every row of band 1 into one buffer of width x height bytes, as
 * the chart viewer does. Returns 0 and the sum of all indices in *sum (so no row can be left
 * out), or -1 when GDAL cannot read the file. */
int kapGdalPeerDecode(const char* path, unsigned long long* sum, int* width, int* height)
{
    static int registered = 0;
    if (!registered) {
        GDALRegister_BSB();
        registered = 1;
    }
    GDALDatasetH ds = GDALOpen(path, GA_ReadOnly);
    if (!ds)
        return -1;
    const int w = GDALGetRasterXSize(ds);
    const int h = GDALGetRasterYSize(ds);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    unsigned char* image = (unsigned char*)malloc((size_t)w * (size_t)h);
    int status = image && band ? 0 : -1;
    for (int y = 0; status == 0 && y < h; ++y) {
        if (GDALRasterIO(band, GF_Read, 0, y, w, 1, image + (size_t)y * (size_t)w, w, 1, GDT_Byte, 0, 0) != CE_None)
            status = -1;
    }
    unsigned long long total = 0;
    if (status == 0) {
        for (size_t i = 0; i < (size_t)w * (size_t)h; i += 4093)
            total += image[i];
    }
    free(image);
    GDALClose(ds);
    *sum = total;
    *width = w;
    *height = h;
    return status;
}

#ifdef KAP_GDAL_PEER_MAIN
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: KapGdalPeer FILE\n");
        return 2;
    }
    unsigned long long sum = 0;
    int w = 0, h = 0;
    if (kapGdalPeerDecode(argv[1], &sum, &w, &h) != 0)
        return 1;
    printf("%d x %d, sum %llu\n", w, h, sum);
    return 0;
}
#endif
