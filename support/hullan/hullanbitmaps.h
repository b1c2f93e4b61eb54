/* The bitmap resources of a user-interface language library: packed DIBs (information
 * header, colour table and pixel rows, no file header) by id. Orvandel resolves the
 * function by name; a library without it has no bitmaps. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The bytes of bitmap resource `id` and their number in *size, or null (and *size 0)
 * when the library has no such bitmap. The bytes stay valid while the library is
 * loaded. */
const unsigned char* HullanGetBitmap(unsigned id, unsigned* size);

#ifdef __cplusplus
}
#endif
