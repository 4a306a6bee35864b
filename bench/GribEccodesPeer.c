/* The peer of bench_grib: decodes every GRIB message of a buffer through the eccodes C API
 * (libeccodes-dev; benchmark only, never linked into Marlix). Built into bench_grib; with
 * -DGRIB_ECCODES_PEER_MAIN it is also a program of its own: GribEccodesPeer FILE. */

#include <eccodes.h>

#include <stdio.h>
#include <stdlib.h>

/* Decodes every message of data[0, size); returns the number of messages with values, or -1.
 * *sum receives the sum of all values (so no work can be left out), *points their count. */
int gribEccodesPeerDecode(const unsigned char* data, size_t size, double* sum, size_t* points)
{
    FILE* f = fmemopen((void*)data, size, "rb");
    if (!f)
        return -1;
    int messages = 0;
    int error = 0;
    double total = 0.0;
    size_t count = 0;
    double* values = NULL;
    size_t capacity = 0;
    codes_handle* h = NULL;
    while ((h = codes_handle_new_from_file(NULL, f, PRODUCT_GRIB, &error)) != NULL) {
        size_t n = 0;
        if (codes_get_size(h, "values", &n) == 0 && n > 0) {
            if (n > capacity) {
                free(values);
                values = (double*)malloc(n * sizeof(double));
                capacity = values ? n : 0;
            }
            if (values && codes_get_double_array(h, "values", values, &n) == 0) {
                for (size_t k = 0; k < n; ++k)
                    total += values[k];
                count += n;
                ++messages;
            }
        }
        codes_handle_delete(h);
    }
    free(values);
    fclose(f);
    *sum = total;
    *points = count;
    return messages;
}

#ifdef GRIB_ECCODES_PEER_MAIN
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: GribEccodesPeer FILE\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f)
        return 2;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = (unsigned char*)malloc(size > 0 ? (size_t)size : 1);
    if (!data || fread(data, 1, (size_t)size, f) != (size_t)size)
        return 2;
    fclose(f);
    double sum = 0.0;
    size_t points = 0;
    int messages = gribEccodesPeerDecode(data, (size_t)size, &sum, &points);
    printf("%d messages, %zu points, sum %.6f\n", messages, points, sum);
    free(data);
    return messages < 0;
}
#endif
