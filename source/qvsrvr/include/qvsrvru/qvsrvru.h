/* The C interface of qvsrvru, for hosts built with any C or C++ compiler.
 *
 * It offers what the C++ facade (qvsrvru/tIOManager.h) offers, in C99 with
 * no C++ types and no exceptions: open and close the process-wide instance,
 * refresh and list the channels of the configuration store and of the loaded
 * projects, add items by name with a change callback, read and write them,
 * remove them, and describe a status.
 *
 * Every function returns the code of its outcome (0 success, negative an
 * error, positive a warning) and, when `status` is not NULL, also fills
 * *status with the code and the place that recorded it. The status is only
 * written, never read: a call does its work whatever *status held before.
 *
 * Item handles are numbers that the C interface hands out; 0 designates no
 * item. A handle that designates no item (never added, removed, or removed
 * with the instance) is answered with QVSRVRU_INVALID_ITEM_HANDLE (-225501),
 * whatever its value.
 *
 * Change callbacks run on library threads and on host threads (during writes
 * and refreshes), possibly on several threads at once. A callback may call
 * every function of this interface except qvsrvru_close. Once
 * qvsrvru_remove_item has returned, the item's callback is not called again
 * and no call of it is still running on another thread: a remove waits for
 * such calls, and for reads and writes of the item on other threads. Where
 * it cannot wait, it returns at once, no new call of the item starts, and
 * the item goes when the last call in progress on it ends: a callback that
 * removes its own item during a write of it, and two callbacks that remove
 * each other's items (neither waits for the other). A callback of a library
 * thread that removes its own item removes it at once. Closing the last
 * reference of the instance removes every item still added through this
 * interface in the same way.
 */
#ifndef QVSRVRU_QVSRVRU_H
#define QVSRVRU_QVSRVRU_H

#include <stddef.h>
#include <stdint.h>

#include "qvsrvru/qvsrvrExport.h"

#if defined(_WIN32)
#  define QVSRVRU_CALL __cdecl
#else
#  define QVSRVRU_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Codes ------------------------------------------------------------- */

#define QVSRVRU_SUCCESS 0
#define QVSRVRU_INVALID_ITEM_HANDLE (-225501)       /* the handle designates no item */
#define QVSRVRU_SERVER_RATE_OUT_OF_RANGE (-225509)  /* a polling rate outside 0.001 to 1000 Hz */
#define QVSRVRU_CALLBACK_ALREADY_ATTACHED (-225513) /* the item was added with a callback already */
#define QVSRVRU_UNSUPPORTED_DATA_TYPE (-225514)     /* the data type does not fit the channel or the call */
#define QVSRVRU_BUFFER_TOO_SMALL (-225515)          /* the caller's buffer holds less than the value */
#define QVSRVRU_NOT_OPEN (-225516)                  /* the instance is not open */
#define QVSRVRU_INVALID_ARGUMENT (-50004)           /* a pointer argument that must not be NULL is */
#define QVSRVRU_OUT_OF_MEMORY (-50352)
#define QVSRVRU_ITEM_PENDING 215500                 /* warning: the channel has not joined its task yet */
#define QVSRVRU_ITEM_FAILED 215501                  /* warning: the driver refused the channel */

/* ---- Data types and channel types (the facade's values) ------------------ */

typedef int32_t qvsrvru_data_type;
#define QVSRVRU_F64 0               /* one double */
#define QVSRVRU_BOOL 1              /* one byte, 0 or 1 */
#define QVSRVRU_1D_U8 2             /* one byte (0 or 1) per digital line */
#define QVSRVRU_1D_BOOL 3           /* one byte (0 or 1) per digital line */
#define QVSRVRU_PULSE_TIME_F64 4    /* two doubles: high time, low time (s) */
#define QVSRVRU_PULSE_FREQUENCY_F64 5 /* two doubles: duty cycle, frequency (Hz) */
#define QVSRVRU_1D_U32 6            /* two uint32_t: high ticks, low ticks */
#define QVSRVRU_STATUS_ONLY 7       /* no data: the status says what happened */

typedef int32_t qvsrvru_channel_type;
#define QVSRVRU_ANALOG_INPUT 10100
#define QVSRVRU_ANALOG_OUTPUT 10102 /* also the built-in item "Server Polling Rate" */
#define QVSRVRU_COUNTER_INPUT 10131
#define QVSRVRU_COUNTER_OUTPUT 10132
#define QVSRVRU_DIGITAL_INPUT 10151
#define QVSRVRU_DIGITAL_OUTPUT 10153

/* ---- Status ------------------------------------------------------------- */

#define QVSRVRU_COMPONENT_SIZE 10
#define QVSRVRU_FILE_SIZE 101
#define QVSRVRU_TEXT_SIZE 512

/* Where a code was recorded. The texts are terminated; file is a source file
 * name without folder or extension; text is what was recorded with the code
 * (UTF-8, often empty). A status of code 0 has empty texts and line 0. */
typedef struct qvsrvru_status
{
   int32_t code;
   char component[QVSRVRU_COMPONENT_SIZE];
   char file[QVSRVRU_FILE_SIZE];
   int32_t line;
   char text[QVSRVRU_TEXT_SIZE];
} qvsrvru_status;

/* Writes the status's description (UTF-8: what the code means, the recorded
 * text, the code and the place) into buffer, cut at a character boundary to
 * fit capacity bytes with the terminating zero. Returns the length of the
 * whole description in bytes without the terminating zero, as snprintf does;
 * with capacity 0 buffer may be NULL. status NULL describes code 0. */
QVSRVR_API size_t QVSRVRU_CALL qvsrvru_describe_status(const qvsrvru_status* status, char* buffer,
                                                       size_t capacity);

/* ---- Instance ----------------------------------------------------------- */

/* Takes a reference of the process-wide instance, which the first reference
 * creates. Every successful qvsrvru_open needs one qvsrvru_close. */
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_open(qvsrvru_status* status);

/* Gives a reference back. The last one removes the items still added through
 * this interface (waiting for their callbacks in progress) and releases the
 * instance. QVSRVRU_NOT_OPEN when no reference is held. Must not be called
 * from a change callback. */
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_close(qvsrvru_status* status);

/* ---- Channel catalogue -------------------------------------------------- */

/* Rebuild the catalogue of the configuration store when the store changed
 * (and on the first call in a process), or reload the channel lists of the
 * projects that changed. *changed (may be NULL) receives 1 when something
 * was rebuilt or reloaded, else 0. Items whose store channel left or changed
 * are removed by the library: their callbacks hear QVSRVRU_STATUS_ONLY. */
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_refresh_store(uint32_t* changed, qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_refresh_projects(uint32_t* changed, qvsrvru_status* status);

/* One listed channel, with the data type it is best added with. The names are
 * terminated and valid only during the call. */
typedef void(QVSRVRU_CALL* qvsrvru_channel_fn)(void* user, const char* name, const uint16_t* name_utf16,
                                               qvsrvru_channel_type channel_type, qvsrvru_data_type data_type);

/* Calls fn once per channel of the store's catalogue (then once for the
 * built-in item "Server Polling Rate"), or of the loaded projects. The list
 * is taken first; fn runs afterwards, outside the library's locks. */
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_list_store(qvsrvru_channel_fn fn, void* user, qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_list_projects(qvsrvru_channel_fn fn, void* user, qvsrvru_status* status);

#define QVSRVRU_NAME_SIZE 256

typedef struct qvsrvru_channel
{
   char name[QVSRVRU_NAME_SIZE]; /* UTF-8, terminated */
   qvsrvru_channel_type channel_type;
   qvsrvru_data_type data_type;
} qvsrvru_channel;

/* The same lists into an array: *count holds the number of entries of
 * channels on entry and the number of channels listed on return. With fewer
 * entries than channels, the entries are filled, *count tells how many are
 * needed and the code is QVSRVRU_BUFFER_TOO_SMALL; a name longer than an
 * entry holds is cut at a character boundary with the same code (the
 * qvsrvru_list_ functions give every name whole). */
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_get_store(qvsrvru_channel* channels, uint32_t* count,
                                                  qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_get_projects(qvsrvru_channel* channels, uint32_t* count,
                                                     qvsrvru_status* status);

/* ---- Items -------------------------------------------------------------- */

typedef uint64_t qvsrvru_item;

/* A new value of an item, or a failure. data points to count elements of
 * the type data_type names (see the data types above) and is valid only
 * during the call; for QVSRVRU_STATUS_ONLY it is NULL and count 0. An error
 * in the status means data holds no valid value. item is the handle the add
 * returns (already during the add, before the host has it). */
typedef void(QVSRVRU_CALL* qvsrvru_change_fn)(void* user, qvsrvru_item item, qvsrvru_data_type data_type,
                                              const void* data, uint32_t count, const qvsrvru_status* status);

/* Adds the item of that name (a store or project channel, or "Server Polling
 * Rate") for the data type, with a callback (fn NULL: none). *item receives
 * its handle, 0 on failure. The name is UTF-8 or UTF-16, terminated. Adding
 * a name that is added already (letter case included) gives a new handle of
 * the same item (QVSRVRU_CALLBACK_ALREADY_ATTACHED when both adds give a
 * callback); removing any of its handles removes the item. Names that differ
 * in letter case only are items of their own on the same channel. */
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_add_item(const char* name, qvsrvru_data_type data_type,
                                                 qvsrvru_change_fn fn, void* user, qvsrvru_item* item,
                                                 qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_add_item_utf16(const uint16_t* name, qvsrvru_data_type data_type,
                                                       qvsrvru_change_fn fn, void* user, qvsrvru_item* item,
                                                       qvsrvru_status* status);

/* Removes the item (and so every handle of it). When it returns, the item's
 * callback is not called again and, unless the remove could not wait (see
 * the top of this header), not running on another thread either. */
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_remove_item(qvsrvru_item item, qvsrvru_status* status);

/* 1 for scalar items, 2 for counter output items, the number of lines for
 * digital items. */
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_get_num_elements(qvsrvru_item item, uint32_t* count,
                                                         qvsrvru_status* status);

/* Reads and writes, one pair per data type the item was added with. The
 * array variants take the number of elements at data (at least
 * qvsrvru_get_num_elements); a read sets *count to the number delivered.
 * Bool values are bytes, 0 or 1 on read, any non-zero byte meaning 1 on
 * write. The 1d_f64 pair reads and writes a counter output's pulse as its
 * channel gives it (high and low time, or duty cycle and frequency); a
 * change callback then hears QVSRVRU_PULSE_FREQUENCY_F64 after any write. */
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_read_item_f64(qvsrvru_item item, double* value, qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_read_item_bool(qvsrvru_item item, uint8_t* value, qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_read_item_1d_u8(qvsrvru_item item, uint8_t* data, uint32_t* count,
                                                        qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_read_item_1d_bool(qvsrvru_item item, uint8_t* data, uint32_t* count,
                                                          qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_read_item_1d_u32(qvsrvru_item item, uint32_t* data, uint32_t* count,
                                                         qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_read_item_1d_f64(qvsrvru_item item, double* data, uint32_t* count,
                                                         qvsrvru_status* status);

QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_write_item_f64(qvsrvru_item item, double value, qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_write_item_bool(qvsrvru_item item, uint8_t value, qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_write_item_1d_u8(qvsrvru_item item, const uint8_t* data, uint32_t count,
                                                         qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_write_item_1d_bool(qvsrvru_item item, const uint8_t* data, uint32_t count,
                                                           qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_write_item_1d_u32(qvsrvru_item item, const uint32_t* data, uint32_t count,
                                                          qvsrvru_status* status);
QVSRVR_API int32_t QVSRVRU_CALL qvsrvru_write_item_1d_f64(qvsrvru_item item, const double* data, uint32_t count,
                                                          qvsrvru_status* status);

#ifdef __cplusplus
}
#endif

#endif
