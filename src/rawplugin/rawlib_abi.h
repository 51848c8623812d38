/* The contract between the host and the RAW decoding plug-in (rawlib.so).
 *
 * Plain C so that host and plug-in need share nothing but this header: no C++ type, no
 * exception and no allocation crosses the boundary. The plug-in owns every pointer it hands
 * out through IEX_GetInfo until the next IEX_ExecuteRead or IEX_Finalize on the same handle.
 * All nine exports are required; a library missing any of them is not used. */
#ifndef PELMORA_RAWLIB_ABI_H
#define PELMORA_RAWLIB_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Info codes answered by IEX_GetInfo: a pointer to an int32_t unless noted. */
enum {
    IEX_INFO_WIDTH = 0,         /* after a read */
    IEX_INFO_HEIGHT = 1,        /* after a read */
    IEX_INFO_PIXELFORMAT = 2,   /* after a read, see IEX_PF_* */
    IEX_INFO_ROWS = 4,          /* after a full read: the pixel rows themselves (uint8_t*), top row
                                 * first, each ceil(width * bits per pixel / 8) bytes, no padding */
    IEX_INFO_FLAGS = 257,       /* IEX_FLAG_* */
    IEX_INFO_DESCRIPTION = 258, /* zero-terminated text */
    IEX_INFO_EXTENSIONS = 259,  /* zero-terminated, ";"-separated, without dots */
    IEX_INFO_HOSTREADSMETA = 260, /* non-zero: the host reads the file's metadata itself */
    IEX_INFO_FORMATCOUNT = 261,   /* number of formats, at least 1 */
    IEX_INFO_LASTERROR = 262,     /* zero-terminated text: why the last read or try failed */
    IEX_INFO_DESTINATION = 263,   /* IEX_SetInfo only: an IEX_Destination to develop into */
    IEX_INFO_DELIVERED = 264,     /* after a full read: non-zero when the picture went into the
                                   * destination; IEX_INFO_ROWS is then null */
    IEX_INFO_SRGB = 265,          /* after a full read: non-zero when the pixels were developed
                                   * into sRGB (a host without the code assumes nothing) */
    IEX_INFO_DESTINATION48 = 266, /* IEX_SetInfo only: an IEX_Destination for a 16-bit
                                   * development, whose buffer holds 48-bit pixels */
    IEX_INFO_TONEEXPONENT = 267   /* after a full read into sRGB: a pointer to a double, the
                                   * exponent p of the plain power curve the samples were encoded
                                   * with (sample = linear^p), or 0 for the sRGB curve itself. A
                                   * host without the code, or a plug-in without it, takes the
                                   * sRGB curve */
};

enum {
    IEX_FLAG_READABLE = 0x1,
    IEX_FLAG_NOLOCKING = 0x100 /* calls on different handles may run concurrently */
};

/* Pixel formats of IEX_INFO_PIXELFORMAT: (bits per sample, samples per pixel). */
enum {
    IEX_PF_1BIT = 1,         /* (1,1) */
    IEX_PF_8BIT_PALETTE = 2, /* (8,1) */
    IEX_PF_8BIT_GREY = 3,    /* (8,1) */
    IEX_PF_16BIT_GREY = 4,   /* (16,1) */
    IEX_PF_24BIT_RGB = 5,    /* (8,3), stored R, G, B */
    IEX_PF_32BIT = 6,        /* (32,1) */
    IEX_PF_CMYK = 7,         /* (8,4) */
    IEX_PF_48BIT_RGB = 8     /* (16,3) */
};

/* IEX_ExecuteRead modes. */
enum { IEX_READ_FULL = 0, IEX_READ_PARAMETERS_ONLY = -1 };

/* Host callbacks; `context` is the value given to IEX_SetCallBacks. Positions count from the
 * start of the image data the host hands over. */
typedef void (*IEX_ProgressFunc)(int32_t percent, void* context);
/* Answers the number of bytes read (0 at the end). */
typedef int32_t (*IEX_ReadFunc)(void* buffer, int32_t count, void* context);
typedef int32_t (*IEX_WriteFunc)(const void* buffer, int32_t count, void* context);
/* Moves to an absolute position and answers the new one. */
typedef int64_t (*IEX_SeekFunc)(int64_t position, void* context);
typedef int64_t (*IEX_TellFunc)(void* context);
typedef int64_t (*IEX_SizeFunc)(void* context);
/* Copies the text of the named record field, zero-terminated, into destination (at most
 * capacity bytes including the terminator) and answers the full text length. Booleans are
 * "1"/"0", numbers use "." as decimal separator, unknown names answer "INVALID PROPERTY". */
typedef int32_t (*IEX_GetParameterFunc)(
    const char* name, char* destination, int32_t capacity, void* context);
typedef void (*IEX_SetParameterFunc)(const char* name, const char* value, void* context);

/* Lets a plug-in write a large picture straight into the host's bitmap instead of handing over
 * rows to be copied. Given before IEX_ExecuteRead through IEX_SetInfo(IEX_INFO_DESTINATION); the
 * plug-in may ignore it. `allocate` is called at most once per read with the picture's size and
 * answers the first row of a buffer for 24-bit pixels stored B, G, R, rows `*stride` bytes apart,
 * or null to decline (the plug-in then hands over rows as usual). A destination given through
 * IEX_INFO_DESTINATION48 is the same for 48-bit pixels: R, G, B as 16-bit samples in the
 * machine's byte order.
 *
 * Depth: a plug-in develops at 8 bits per sample (IEX_PF_24BIT_RGB) unless the host's record
 * field ISNATIVEPIXELFORMAT reads "1"; it may then hand over 16 bits per sample
 * (IEX_PF_48BIT_RGB). Hosts accept either answer, so older plug-ins and hosts keep working. */
typedef uint8_t* (*IEX_AllocateFunc)(int32_t width, int32_t height, int32_t* stride, void* context);
typedef struct {
    IEX_AllocateFunc allocate;
    void* context;
} IEX_Destination;

typedef void* IEX_HANDLE;

#define IEX_EXPORT __attribute__((visibility("default")))

/* Export names, also used by the host to look them up. */
#define IEX_SYM_EXECUTEREAD "IEX_ExecuteRead"
#define IEX_SYM_EXECUTEWRITE "IEX_ExecuteWrite"
#define IEX_SYM_EXECUTETRY "IEX_ExecuteTry"
#define IEX_SYM_ADDPARAMETER "IEX_AddParameter"
#define IEX_SYM_SETCALLBACKS "IEX_SetCallBacks"
#define IEX_SYM_INITIALIZE "IEX_Initialize"
#define IEX_SYM_FINALIZE "IEX_Finalize"
#define IEX_SYM_GETINFO "IEX_GetInfo"
#define IEX_SYM_SETINFO "IEX_SetInfo"

typedef int32_t (*IEX_ExecuteReadFunc)(IEX_HANDLE handle, int32_t mode);
typedef int32_t (*IEX_ExecuteWriteFunc)(IEX_HANDLE handle);
typedef int32_t (*IEX_ExecuteTryFunc)(IEX_HANDLE handle);
typedef void (*IEX_AddParameterFunc)(IEX_HANDLE handle, const char* name);
typedef void (*IEX_SetCallBacksFunc)(IEX_HANDLE handle, IEX_ProgressFunc progress,
    IEX_ReadFunc read, IEX_WriteFunc write, IEX_SeekFunc seek, IEX_TellFunc tell, IEX_SizeFunc size,
    IEX_GetParameterFunc getParameter, IEX_SetParameterFunc setParameter, void* context);
/* Answers a handle, or null for a format index the plug-in does not have. */
typedef IEX_HANDLE (*IEX_InitializeFunc)(int32_t formatIndex);
typedef void (*IEX_FinalizeFunc)(IEX_HANDLE handle);
/* Answers a pointer to the value of `code` (see IEX_INFO_*), or null when there is none. */
typedef void* (*IEX_GetInfoFunc)(IEX_HANDLE handle, int32_t code);
typedef void (*IEX_SetInfoFunc)(IEX_HANDLE handle, int32_t code, void* value);

/* IEX_ExecuteRead answers non-zero on success; IEX_ExecuteTry non-zero for a file it reads. */
IEX_EXPORT int32_t IEX_ExecuteRead(IEX_HANDLE handle, int32_t mode);
IEX_EXPORT int32_t IEX_ExecuteWrite(IEX_HANDLE handle);
IEX_EXPORT int32_t IEX_ExecuteTry(IEX_HANDLE handle);
IEX_EXPORT void IEX_AddParameter(IEX_HANDLE handle, const char* name);
IEX_EXPORT void IEX_SetCallBacks(IEX_HANDLE handle, IEX_ProgressFunc progress, IEX_ReadFunc read,
    IEX_WriteFunc write, IEX_SeekFunc seek, IEX_TellFunc tell, IEX_SizeFunc size,
    IEX_GetParameterFunc getParameter, IEX_SetParameterFunc setParameter, void* context);
IEX_EXPORT IEX_HANDLE IEX_Initialize(int32_t formatIndex);
IEX_EXPORT void IEX_Finalize(IEX_HANDLE handle);
IEX_EXPORT void* IEX_GetInfo(IEX_HANDLE handle, int32_t code);
IEX_EXPORT void IEX_SetInfo(IEX_HANDLE handle, int32_t code, void* value);

#ifdef __cplusplus
}
#endif

#endif /* PELMORA_RAWLIB_ABI_H */
