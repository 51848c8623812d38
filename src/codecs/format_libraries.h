// Include this instead of the headers of libheif, libwebp and libimagequant: every call of the
// functions the program uses becomes a call of a forwarder of the same signature
// (format_libraries.cpp), which loads the libraries on first need; the libraries' inline helpers
// are renamed with them. Nothing else of this program links those libraries.
#pragma once

// These renames have to stand before the library includes below: the headers are then read with
// the new names, so their own prototypes declare the PFL_ forwarders with the library's exact
// signatures. Each name here needs its entry in PELMORA_FORMAT_LIBRARY_FUNCTIONS, because that
// list generates the forwarder; without one, the first call fails at link time.
#define heif_context_alloc PFL_heif_context_alloc
#define heif_context_free PFL_heif_context_free
#define heif_context_add_XMP_metadata PFL_heif_context_add_XMP_metadata
#define heif_context_add_exif_metadata PFL_heif_context_add_exif_metadata
#define heif_context_encode_image PFL_heif_context_encode_image
#define heif_context_get_encoder_for_format PFL_heif_context_get_encoder_for_format
#define heif_context_get_primary_image_handle PFL_heif_context_get_primary_image_handle
// The context keeps reading from the caller's buffer instead of a copy, so that buffer has to
// outlive the context.
#define heif_context_read_from_memory_without_copy PFL_heif_context_read_from_memory_without_copy
#define heif_context_write PFL_heif_context_write
#define heif_encoder_release PFL_heif_encoder_release
#define heif_encoder_set_lossy_quality PFL_heif_encoder_set_lossy_quality
#define heif_encoder_set_parameter_integer PFL_heif_encoder_set_parameter_integer
#define heif_encoder_set_parameter_string PFL_heif_encoder_set_parameter_string
#define heif_encoding_options_alloc PFL_heif_encoding_options_alloc
#define heif_encoding_options_free PFL_heif_encoding_options_free
#define heif_image_add_plane PFL_heif_image_add_plane
#define heif_image_create PFL_heif_image_create
#define heif_image_get_plane PFL_heif_image_get_plane
#define heif_image_handle_get_list_of_metadata_block_IDs                                           \
    PFL_heif_image_handle_get_list_of_metadata_block_IDs
// The macros match whole identifiers only, so this one leaves the longer names that begin with it,
// such as heif_image_handle_get_metadata_size, untouched, and each of those needs a line of its
// own.
#define heif_image_handle_get_metadata PFL_heif_image_handle_get_metadata
#define heif_image_handle_get_metadata_content_type PFL_heif_image_handle_get_metadata_content_type
#define heif_image_handle_get_metadata_size PFL_heif_image_handle_get_metadata_size
#define heif_image_handle_get_metadata_type PFL_heif_image_handle_get_metadata_type
#define heif_image_handle_get_number_of_metadata_blocks                                            \
    PFL_heif_image_handle_get_number_of_metadata_blocks
// This call fills a buffer the caller provides and takes no length, so the buffer must first be
// sized with heif_image_handle_get_raw_color_profile_size.
#define heif_image_handle_get_raw_color_profile PFL_heif_image_handle_get_raw_color_profile
#define heif_image_handle_get_raw_color_profile_size                                               \
    PFL_heif_image_handle_get_raw_color_profile_size
#define heif_image_handle_release PFL_heif_image_handle_release
#define heif_image_release PFL_heif_image_release
#define heif_image_set_raw_color_profile PFL_heif_image_set_raw_color_profile
#define heif_nclx_color_profile_alloc PFL_heif_nclx_color_profile_alloc
#define heif_nclx_color_profile_free PFL_heif_nclx_color_profile_free
// Program code normally calls WebPConfigInit or WebPConfigPreset, which are inline functions in
// the libwebp header. Their bodies call this internal function, so renaming it is enough to send
// them through the forwarder, along with the ABI version they pass.
#define WebPConfigInitInternal PFL_WebPConfigInitInternal
#define WebPPictureInitInternal PFL_WebPPictureInitInternal
#define WebPPictureImportBGR PFL_WebPPictureImportBGR
#define WebPPictureImportBGRA PFL_WebPPictureImportBGRA
#define WebPPictureFree PFL_WebPPictureFree
#define WebPEncode PFL_WebPEncode
#define WebPMemoryWriterInit PFL_WebPMemoryWriterInit
#define WebPMemoryWriterClear PFL_WebPMemoryWriterClear
// The macros take no parameters, so a use without parentheses is renamed as well: a picture whose
// writer is set to WebPMemoryWrite holds the forwarder's address.
#define WebPMemoryWrite PFL_WebPMemoryWrite
// The inline WebPDataClear also ends in this call, so memory the library allocated goes back to
// the same library.
#define WebPFree PFL_WebPFree
// Reached through the inline WebPMuxNew, as WebPDemuxInternal is through the inline WebPDemux.
#define WebPNewInternal PFL_WebPNewInternal
#define WebPMuxDelete PFL_WebPMuxDelete
#define WebPMuxAssemble PFL_WebPMuxAssemble
#define WebPMuxSetChunk PFL_WebPMuxSetChunk
#define WebPMuxSetImage PFL_WebPMuxSetImage
#define WebPDemuxInternal PFL_WebPDemuxInternal
#define WebPDemuxDelete PFL_WebPDemuxDelete
#define WebPDemuxGetChunk PFL_WebPDemuxGetChunk
#define WebPDemuxReleaseChunkIterator PFL_WebPDemuxReleaseChunkIterator
#define liq_attr_create PFL_liq_attr_create
#define liq_attr_destroy PFL_liq_attr_destroy
#define liq_set_max_colors PFL_liq_set_max_colors
#define liq_image_create_custom PFL_liq_image_create_custom
#define liq_image_destroy PFL_liq_image_destroy
#define liq_image_quantize PFL_liq_image_quantize
// The returned palette belongs to the quantization result, so it must be used or copied before
// liq_result_destroy.
#define liq_get_palette PFL_liq_get_palette
#define liq_write_remapped_image PFL_liq_write_remapped_image
#define liq_result_destroy PFL_liq_result_destroy

#include <libheif/heif.h>
#include <libimagequant.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>
