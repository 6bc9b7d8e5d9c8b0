/* A host of the library written in C against its C interface alone
 * (<qvsrvru/qvsrvru.h>): it opens the instance, lists the configuration
 * store's channels, sets the polling rate and hears of it through a
 * callback, drives an analog output and the lines of a digital output, reads
 * them back, removes the items and closes the instance. Every step is
 * printed; a failure prints the status's description and ends with exit
 * code 1.
 *
 * usage: qvchost   (on the embedded default store)
 */
#include <qvsrvru/qvsrvru.h>

#include <stdio.h>
#include <string.h>

static int check(const char* step, int32_t code, const qvsrvru_status* status)
{
   char description[1024];
   if (code >= 0)
   {
      printf("%-30s ok\n", step);
      return 1;
   }
   qvsrvru_describe_status(status, description, sizeof description);
   printf("%-30s failed:\n%s\n", step, description);
   return 0;
}

static void QVSRVRU_CALL onChannel(void* user, const char* name, const uint16_t* name16,
                                   qvsrvru_channel_type channelType, qvsrvru_data_type dataType)
{
   unsigned* listed = (unsigned*)user;
   (void)name16;
   if (*listed < 3) printf("  %-22s channel type %ld, data type %ld\n", name, (long)channelType, (long)dataType);
   ++*listed;
}

static void QVSRVRU_CALL onChange(void* user, qvsrvru_item item, qvsrvru_data_type dataType, const void* data,
                                  uint32_t count, const qvsrvru_status* status)
{
   double* heard = (double*)user;
   (void)item;
   if (dataType == QVSRVRU_F64 && count == 1 && status->code >= 0) *heard = *(const double*)data;
}

int main(void)
{
   qvsrvru_status status;
   qvsrvru_item rate = 0, setpoint = 0, relays = 0;
   const uint8_t lines[8] = {1, 0, 1, 1, 0, 0, 0, 1};
   uint8_t readLines[8] = {0};
   uint32_t lineCount = 8;
   unsigned listed = 0;
   double heard = 0.0, value = 0.0;

   if (!check("open", qvsrvru_open(&status), &status)) return 1;
   if (!check("refresh the store", qvsrvru_refresh_store(NULL, &status), &status)) return 1;
   if (!check("list the store", qvsrvru_list_store(onChannel, &listed, &status), &status)) return 1;
   printf("  ... %u channels\n", listed);

   if (!check("add Server Polling Rate",
              qvsrvru_add_item("Server Polling Rate", QVSRVRU_F64, onChange, &heard, &rate, &status), &status) ||
       !check("write 5 Hz", qvsrvru_write_item_f64(rate, 5.0, &status), &status))
   {
      return 1;
   }
   printf("  the callback heard %g Hz\n", heard);

   if (!check("add Setpoint", qvsrvru_add_item("Setpoint", QVSRVRU_F64, NULL, NULL, &setpoint, &status), &status) ||
       !check("write 2.5 V", qvsrvru_write_item_f64(setpoint, 2.5, &status), &status) ||
       !check("read it back", qvsrvru_read_item_f64(setpoint, &value, &status), &status))
   {
      return 1;
   }
   printf("  Setpoint = %g V\n", value);

   if (!check("add Relays", qvsrvru_add_item("Relays", QVSRVRU_1D_BOOL, NULL, NULL, &relays, &status), &status) ||
       !check("write 8 lines", qvsrvru_write_item_1d_bool(relays, lines, 8, &status), &status) ||
       !check("read them back", qvsrvru_read_item_1d_bool(relays, readLines, &lineCount, &status), &status))
   {
      return 1;
   }
   printf("  Relays = %d%d%d%d%d%d%d%d\n", readLines[0], readLines[1], readLines[2], readLines[3], readLines[4],
          readLines[5], readLines[6], readLines[7]);

   /* A handle of a removed item is refused. */
   if (!check("remove Setpoint", qvsrvru_remove_item(setpoint, &status), &status)) return 1;
   if (qvsrvru_read_item_f64(setpoint, &value, &status) != QVSRVRU_INVALID_ITEM_HANDLE) return 1;
   printf("  a removed handle answers %ld\n", (long)status.code);

   if (!check("close", qvsrvru_close(&status), &status)) return 1;
   /* The close removed the others. */
   if (heard != 5.0 || value != 2.5 || lineCount != 8 || memcmp(lines, readLines, sizeof lines) != 0) return 1;
   if (qvsrvru_read_item_f64(rate, &value, NULL) != QVSRVRU_INVALID_ITEM_HANDLE) return 1;
   return 0;
}
