/* A C host built outside the tree against the installed package: it calls
 * every function of the C interface (<qvsrvru/qvsrvru.h>), each in the data
 * type it serves, on the embedded default store, and exits 0 when every
 * result is what the header promises. Plain C99. */
#include <stdio.h>
#include <string.h>

#include <qvsrvru/qvsrvru.h>

static int gFailures = 0;

/* A failed check adds to gFailures and the run goes on, so one run names every check that failed.
   status serves only for the printed code, and NULL prints 0. */
static void check(int condition, const char* what, const qvsrvru_status* status)
{
   if (condition) return;
   ++gFailures;
   printf("FAILED: %s (code %d)\n", what, status != NULL ? (int)status->code : 0);
}

/* Both list calls in catalogue() use this callback. user must point at an int; it goes up by one
   per call and so ends as the number of channels reported. */
static void QVSRVRU_CALL countChannel(void* user, const char* name, const uint16_t* name_utf16,
                                      qvsrvru_channel_type channel_type, qvsrvru_data_type data_type)
{
   (void)name;
   (void)name_utf16;
   (void)channel_type;
   (void)data_type;
   ++*(int*)user;
}

/* user must point at an int here too. Only the rate item registers this callback, and items()
   expects exactly one call by the time the written value has been read back. */
static void QVSRVRU_CALL countChange(void* user, qvsrvru_item item, qvsrvru_data_type data_type, const void* data,
                                     uint32_t count, const qvsrvru_status* status)
{
   (void)item;
   (void)data_type;
   (void)data;
   (void)count;
   (void)status;
   ++*(int*)user;
}

/* The number of channels listed is what qvsrvru_get_store must return afterwards, so the list call
   comes first. No project is loaded here: the project refresh must turn changed from 1 to 0, and
   both project calls must count none. */
static void catalogue(void)
{
   qvsrvru_status status;
   uint32_t changed = 0;
   int listed = 0;
   int projects = 0;
   qvsrvru_channel channels[64];
   /* Holds the room in channels on the way in and the number of entries on the way out: with 30
      channels listed, 64 must become 30. */
   uint32_t count = 64;
   check(qvsrvru_refresh_store(&changed, &status) == 0 && changed == 1, "qvsrvru_refresh_store", &status);
   check(qvsrvru_list_store(countChannel, &listed, &status) == 0 && listed > 20, "qvsrvru_list_store", &status);
   check(qvsrvru_get_store(channels, &count, &status) == 0 && (int)count == listed, "qvsrvru_get_store", &status);
   check(qvsrvru_refresh_projects(&changed, &status) == 0 && changed == 0, "qvsrvru_refresh_projects", &status);
   check(qvsrvru_list_projects(countChannel, &projects, &status) == 0 && projects == 0, "qvsrvru_list_projects",
         &status);
   /* qvsrvru_get_store has overwritten count, so the room in the array is stated anew. */
   count = 64;
   check(qvsrvru_get_projects(channels, &count, &status) == 0 && count == 0, "qvsrvru_get_projects", &status);
}

/* Each block adds an item, writes it and reads it back through the calls of one data type. The
   return values of the adds and writes are not tested; where the value read back is compared, a
   failure shows there, because the receiving variables start out different. Only rate is removed;
   the other items still exist when main() closes the library. */
static void items(void)
{
   qvsrvru_status status;
   qvsrvru_item rate = 0, lamp = 0, relays = 0, switches = 0, ticks = 0, strobe = 0;
   /* C99 has no UTF-16 string literals, so the name is spelled unit by unit, with the terminating
      zero. */
   const uint16_t lampName[] = {'A', 'l', 'a', 'r', 'm', ' ', 'L', 'a', 'm', 'p', 0};
   int changes = 0;
   double hertz = 0.0;
   uint8_t on = 0;
   uint8_t lines[8] = {1, 0, 1, 1, 0, 0, 0, 1};
   uint8_t back[8] = {0};
   uint32_t count = 8;
   const uint32_t pulse[2] = {100, 300};
   uint32_t pulseBack[2] = {0, 0};
   const double seconds[2] = {0.01, 0.02};
   double secondsBack[2] = {0.0, 0.0};

   qvsrvru_add_item("Server Polling Rate", QVSRVRU_F64, countChange, &changes, &rate, &status);
   qvsrvru_write_item_f64(rate, 4.0, &status);
   qvsrvru_read_item_f64(rate, &hertz, &status);
   check(hertz == 4.0 && changes == 1, "qvsrvru_write_item_f64 and qvsrvru_read_item_f64", &status);

   qvsrvru_add_item_utf16(lampName, QVSRVRU_BOOL, NULL, NULL, &lamp, &status);
   qvsrvru_write_item_bool(lamp, 1, &status);
   check(qvsrvru_read_item_bool(lamp, &on, &status) == 0 && on == 1, "qvsrvru_add_item_utf16 and the Bool calls",
         &status);

   qvsrvru_add_item("Relays", QVSRVRU_1D_BOOL, NULL, NULL, &relays, &status);
   check(qvsrvru_get_num_elements(relays, &count, &status) == 0 && count == 8, "qvsrvru_get_num_elements", &status);
   qvsrvru_write_item_1d_bool(relays, lines, 8, &status);
   qvsrvru_read_item_1d_bool(relays, back, &count, &status);
   check(count == 8 && memcmp(back, lines, sizeof back) == 0, "the Bool per line calls", &status);

   qvsrvru_add_item("Limit Switches", QVSRVRU_1D_U8, NULL, NULL, &switches, &status);
   qvsrvru_write_item_1d_u8(switches, lines, 4, &status);   /* an input keeps the lines for the next poll */
   /* The array calls take the room from count, so it is set to the four lines written above, not
      to the size of back. */
   count = 4;
   check(qvsrvru_read_item_1d_u8(switches, back, &count, &status) == 0 && count == 4, "the byte per line calls",
         &status);

   qvsrvru_add_item("Stepper Clock", QVSRVRU_1D_U32, NULL, NULL, &ticks, &status);
   qvsrvru_write_item_1d_u32(ticks, pulse, 2, &status);
   /* The byte calls left 4 in count, but pulseBack has room for two values only. */
   count = 2;
   qvsrvru_read_item_1d_u32(ticks, pulseBack, &count, &status);
   check(pulseBack[0] == 100 && pulseBack[1] == 300, "the tick pair calls", &status);

   qvsrvru_add_item("Strobe", QVSRVRU_PULSE_TIME_F64, NULL, NULL, &strobe, &status);
   qvsrvru_write_item_1d_f64(strobe, seconds, 2, &status);
   count = 2;
   qvsrvru_read_item_1d_f64(strobe, secondsBack, &count, &status);
   /* Against the stored doubles: an x87 build may evaluate the constants in more precision. */
   check(secondsBack[0] == seconds[0] && secondsBack[1] == seconds[1], "the time pair calls", &status);

   /* The same handle is removed twice: the first call must return 0, the second must be refused.
      That refusal stays in status and is what the block below describes, so no other call may use
      status in between. */
   check(qvsrvru_remove_item(rate, &status) == 0, "qvsrvru_remove_item", &status);
   check(qvsrvru_remove_item(rate, &status) == QVSRVRU_INVALID_ITEM_HANDLE, "a removed handle is refused", &status);
   {
      char text[512];
      const size_t length = qvsrvru_describe_status(&status, text, sizeof text);
      check(length > 0 && strstr(text, "-225501") != NULL, "qvsrvru_describe_status", &status);
   }
}

int main(void)
{
   qvsrvru_status status;
   /* The library is opened before anything else and closed last. catalogue() goes before items()
      so that the store has been refreshed when channels are added by name. */
   check(qvsrvru_open(&status) == 0, "qvsrvru_open", &status);
   catalogue();
   items();
   check(qvsrvru_close(&status) == 0, "qvsrvru_close", &status);
   printf("C host %s: %d failure%s\n", gFailures == 0 ? "done" : "FAILED", gFailures, gFailures == 1 ? "" : "s");
   return gFailures == 0 ? 0 : 1;
}
