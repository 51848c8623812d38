// The functions of libheif, libwebp (with its mux and demux parts) and libimagequant that the
// program calls. Those libraries, and the AV1 and HEVC codecs libheif pulls in, are loaded only
// when a WebP or AVIF file is written or read, or a palette is computed, never at start: they
// live behind the module pelmora_formatlibs.so, which hands over a table of these functions.
// One list serves both sides: the module fills the table, the host forwards each call to it.
#pragma once

#include <libheif/heif.h>
#include <libimagequant.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstddef>

// X(return type, name, (parameters), (arguments))
#define PELMORA_FORMAT_LIBRARY_FUNCTIONS(X)                                                        \
    X(heif_context*, heif_context_alloc, (void), ())                                               \
    X(void, heif_context_free, (heif_context * c), (c))                                            \
    X(heif_error, heif_context_add_XMP_metadata,                                                   \
        (heif_context * c, const heif_image_handle* h, const void* d, int n), (c, h, d, n))        \
    X(heif_error, heif_context_add_exif_metadata,                                                  \
        (heif_context * c, const heif_image_handle* h, const void* d, int n), (c, h, d, n))        \
    X(heif_error, heif_context_encode_image,                                                       \
        (heif_context * c, const heif_image* i, heif_encoder* e, const heif_encoding_options* o,   \
            heif_image_handle** h),                                                                \
        (c, i, e, o, h))                                                                           \
    X(heif_error, heif_context_get_encoder_for_format,                                             \
        (heif_context * c, heif_compression_format f, heif_encoder * *e), (c, f, e))               \
    X(heif_error, heif_context_get_primary_image_handle,                                           \
        (heif_context * c, heif_image_handle * *h), (c, h))                                        \
    X(heif_error, heif_context_read_from_memory_without_copy,                                      \
        (heif_context * c, const void* m, size_t n, const heif_reading_options* o), (c, m, n, o))  \
    X(heif_error, heif_context_write, (heif_context * c, heif_writer * w, void* u), (c, w, u))     \
    X(void, heif_encoder_release, (heif_encoder * e), (e))                                         \
    X(heif_error, heif_encoder_set_lossy_quality, (heif_encoder * e, int q), (e, q))               \
    X(heif_error, heif_encoder_set_parameter_integer, (heif_encoder * e, const char* p, int v),    \
        (e, p, v))                                                                                 \
    X(heif_error, heif_encoder_set_parameter_string,                                               \
        (heif_encoder * e, const char* p, const char* v), (e, p, v))                               \
    X(heif_encoding_options*, heif_encoding_options_alloc, (), ())                                 \
    X(void, heif_encoding_options_free, (heif_encoding_options * o), (o))                          \
    X(heif_error, heif_image_add_plane, (heif_image * i, heif_channel c, int w, int h, int d),     \
        (i, c, w, h, d))                                                                           \
    X(heif_error, heif_image_create,                                                               \
        (int w, int h, heif_colorspace s, heif_chroma c, heif_image** i), (w, h, s, c, i))         \
    X(uint8_t*, heif_image_get_plane, (heif_image * i, heif_channel c, int* s), (i, c, s))         \
    X(int, heif_image_handle_get_list_of_metadata_block_IDs,                                       \
        (const heif_image_handle* h, const char* t, heif_item_id* ids, int n), (h, t, ids, n))     \
    X(heif_error, heif_image_handle_get_metadata,                                                  \
        (const heif_image_handle* h, heif_item_id id, void* d), (h, id, d))                        \
    X(const char*, heif_image_handle_get_metadata_content_type,                                    \
        (const heif_image_handle* h, heif_item_id id), (h, id))                                    \
    X(size_t, heif_image_handle_get_metadata_size, (const heif_image_handle* h, heif_item_id id),  \
        (h, id))                                                                                   \
    X(const char*, heif_image_handle_get_metadata_type,                                            \
        (const heif_image_handle* h, heif_item_id id), (h, id))                                    \
    X(int, heif_image_handle_get_number_of_metadata_blocks,                                        \
        (const heif_image_handle* h, const char* t), (h, t))                                       \
    X(heif_error, heif_image_handle_get_raw_color_profile, (const heif_image_handle* h, void* d),  \
        (h, d))                                                                                    \
    X(size_t, heif_image_handle_get_raw_color_profile_size, (const heif_image_handle* h), (h))     \
    X(void, heif_image_handle_release, (const heif_image_handle* h), (h))                          \
    X(void, heif_image_release, (const heif_image* i), (i))                                        \
    X(heif_error, heif_image_set_raw_color_profile,                                                \
        (heif_image * i, const char* t, const void* d, const size_t n), (i, t, d, n))              \
    X(heif_color_profile_nclx*, heif_nclx_color_profile_alloc, (), ())                             \
    X(void, heif_nclx_color_profile_free, (heif_color_profile_nclx * p), (p))                      \
    X(int, WebPConfigInitInternal, (WebPConfig * c, WebPPreset p, float q, int v), (c, p, q, v))   \
    X(int, WebPPictureInitInternal, (WebPPicture * p, int v), (p, v))                              \
    X(int, WebPPictureImportBGR, (WebPPicture * p, const uint8_t* d, int s), (p, d, s))            \
    X(int, WebPPictureImportBGRA, (WebPPicture * p, const uint8_t* d, int s), (p, d, s))           \
    X(void, WebPPictureFree, (WebPPicture * p), (p))                                               \
    X(int, WebPEncode, (const WebPConfig* c, WebPPicture* p), (c, p))                              \
    X(void, WebPMemoryWriterInit, (WebPMemoryWriter * w), (w))                                     \
    X(void, WebPMemoryWriterClear, (WebPMemoryWriter * w), (w))                                    \
    X(int, WebPMemoryWrite, (const uint8_t* d, size_t n, const WebPPicture* p), (d, n, p))         \
    X(void, WebPFree, (void* p), (p))                                                              \
    X(WebPMux*, WebPNewInternal, (int v), (v))                                                     \
    X(void, WebPMuxDelete, (WebPMux * m), (m))                                                     \
    X(WebPMuxError, WebPMuxAssemble, (WebPMux * m, WebPData * d), (m, d))                          \
    X(WebPMuxError, WebPMuxSetChunk, (WebPMux * m, const char f[4], const WebPData* d, int c),     \
        (m, f, d, c))                                                                              \
    X(WebPMuxError, WebPMuxSetImage, (WebPMux * m, const WebPData* d, int c), (m, d, c))           \
    X(WebPDemuxer*, WebPDemuxInternal, (const WebPData* d, int p, WebPDemuxState* s, int v),       \
        (d, p, s, v))                                                                              \
    X(void, WebPDemuxDelete, (WebPDemuxer * d), (d))                                               \
    X(int, WebPDemuxGetChunk,                                                                      \
        (const WebPDemuxer* d, const char f[4], int n, WebPChunkIterator* i), (d, f, n, i))        \
    X(void, WebPDemuxReleaseChunkIterator, (WebPChunkIterator * i), (i))                           \
    X(liq_attr*, liq_attr_create, (void), ())                                                      \
    X(void, liq_attr_destroy, (liq_attr * a), (a))                                                 \
    X(liq_error, liq_set_max_colors, (liq_attr * a, int n), (a, n))                                \
    X(liq_image*, liq_image_create_custom,                                                         \
        (const liq_attr* a, liq_image_get_rgba_row_callback* r, void* u, int w, int h, double g),  \
        (a, r, u, w, h, g))                                                                        \
    X(void, liq_image_destroy, (liq_image * i), (i))                                               \
    X(liq_error, liq_image_quantize, (liq_image* const i, liq_attr* const a, liq_result** r),      \
        (i, a, r))                                                                                 \
    X(const liq_palette*, liq_get_palette, (liq_result * r), (r))                                  \
    X(liq_error, liq_write_remapped_image, (liq_result * r, liq_image * i, void* b, size_t n),     \
        (r, i, b, n))                                                                              \
    X(void, liq_result_destroy, (liq_result * r), (r))

// The table the module hands over: one pointer per function of the list, in its order.
struct PFL_Functions {
// Turns each list entry into a function pointer member that carries the library's plain name. For
// example, the entry for liq_set_max_colors becomes liq_error(*liq_set_max_colors)(liq_attr * a,
// int n). The args column is unused here; the forwarders need it to pass their parameters on,
// which is why its names must match those in params, in the same order. The parentheses around
// *name make the member a pointer to a function rather than a function returning a pointer.
#define PFL_MEMBER(ret, name, params, args) ret(*name) params;
    // The order of the list fixes the offset of every member, and the host calls through those
    // offsets, so host and module must be built from the same list. Adding or removing an entry
    // changes the struct's size by one pointer, for example 8 bytes on a 64-bit system. Swapping
    // two entries or changing a signature leaves the size as it was, so after such an edit both
    // sides have to be rebuilt together. A new entry also needs its rename in format_libraries.h,
    // or callers would still refer to the library's own symbol, which the host does not link.
    PELMORA_FORMAT_LIBRARY_FUNCTIONS(PFL_MEMBER)
#undef PFL_MEMBER
};

// The module's one export; `size` is sizeof(PFL_Functions) as the host was built, so that a
// module of another build is refused rather than called wrongly.
extern "C" {
// Type of the exported function: the host passes the table size it was compiled with and gets back
// a pointer to the module's table. The table is const because the host only reads the pointers and
// calls through them. The typedef sits inside extern "C" so that the function type has C linkage,
// matching an export whose symbol is not mangled. The table's functions are code in the module, so
// the module has to stay loaded as long as any forwarder may still be called.
typedef const PFL_Functions* (*PFL_TableFunc)(size_t size);
}
// The export's name as text, which formatLibraries() passes to ProgramLayout::moduleTable together
// with the module's file name. The compiler cannot check a string against the function the module
// defines, so renaming one means renaming the other; a mismatch would show up only at run time, at
// the first call of a forwarder. The name can be written plainly because C linkage adds no
// parameter types to the symbol.
#define PFL_SYM_TABLE "PFL_Table"
