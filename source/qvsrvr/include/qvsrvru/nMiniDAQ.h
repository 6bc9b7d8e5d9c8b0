// The driver call wrappers: every call that the system makes into the
// acquisition driver framework goes through one of these functions. Each
// performs exactly one driver operation on a task, takes the caller's status
// last, and records the call, its parameters and its results in the API-call
// capture log while capture is on.
//
// Functions with a pre-check return at once, recording nothing, when the
// status already holds an error: TarvexCreateTask, TarvexAddGlobalChansToTask,
// TarvexTaskControl, the three reads and the three setters. The others record
// the call anyway and leave the driver operation to the framework's own status
// convention.
#pragma once

#include <cstdint>

#include "qvsrvru/qvsrvrExport.h"
#include "qvsrvru/tStatus2.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nTarvex
{
   class tTask;   // a task of the driver framework, created by TarvexCreateTask
}

namespace nQVSRVR100::nMiniDAQ
{
   using nTarvex::tCaseInsensitiveBasicString;
   using nTarvex::tStringList;
   using nTarvex::tStringVector;
   using nTarvex::tTask;
   using tF64Vector = nPAL::tVector<double>;
   using tBufferVector = nPAL::tVector<uint8_t*>;
   using tU32Vector = nPAL::tVector<uint32_t>;

   // Task control actions (TarvexTaskControl).
   enum : uint32_t
   {
      Tarvex_Val_Task_Start = 0,
      Tarvex_Val_Task_Stop = 1,
      Tarvex_Val_Task_Verify = 2,
      Tarvex_Val_Task_Commit = 3,
      Tarvex_Val_Task_Reserve = 4,
      Tarvex_Val_Task_Unreserve = 5,
      Tarvex_Val_Task_Abort = 6,
   };

   // Tasks.
   QVSRVR_API void TarvexCreateTask(tTask** taskHandle, tCaseInsensitiveBasicString& taskName,
                                    const tCaseInsensitiveBasicString& projectURL, tStatus2& status);
   QVSRVR_API void TarvexAddGlobalChansToTask(tTask* task, const tCaseInsensitiveBasicString& channelNames,
                                              tStatus2& status);
   QVSRVR_API void TarvexTaskControl(tTask* task, uint32_t action, tStatus2& status);
   QVSRVR_API void TarvexClearTask(tTask* task, tStatus2& status);

   // Reads: one sample per channel. data is sized by the caller (one value per
   // channel to read); buffer i of a digital read holds linesPerChannel[i] bytes.
   QVSRVR_API void TarvexReadAnalogNChan1Samp1DF64(tTask* task, tF64Vector& data, tStatus2& status);
   QVSRVR_API void TarvexReadCtr1Chan1SampF64(tTask* task, double timeout, double& data, tStatus2& status);
   QVSRVR_API void TarvexReadDigitalU8(tTask* task, tBufferVector& data, uint32_t numChannels,
                                       const tU32Vector& linesPerChannel, tStatus2& status);

   // Writes: one sample per channel.
   QVSRVR_API void TarvexWriteAnalogNChan1Samp1DF64(tTask* task, tF64Vector& data, tStatus2& status);
   QVSRVR_API void TarvexWriteDigitalU8(tTask* task, const tBufferVector& data, uint32_t numChannels,
                                        const tU32Vector& linesPerChannel, tStatus2& status);
   QVSRVR_API void TarvexWriteCtrFreqScalar(tTask* task, double frequency, double dutyCycle, tStatus2& status);
   QVSRVR_API void TarvexWriteCtrTimeScalar(tTask* task, double highTime, double lowTime, tStatus2& status);
   QVSRVR_API void TarvexWriteCtrTicksScalar(tTask* task, uint32_t highTicks, uint32_t lowTicks, tStatus2& status);

   // Attribute setters.
   QVSRVR_API void TarvexSetSampTimingType(tTask* task, int32_t data, tStatus2& status);
   QVSRVR_API void TarvexSetSampQuantSampMode(tTask* task, int32_t data, tStatus2& status);
   QVSRVR_API void TarvexSetReadChannelsToRead(tTask* task, const tStringVector& channelNames, tStatus2& status);

   // Channel list and attribute getters. A getter leaves data unchanged when
   // it fails, and fails when the channels it reads disagree.
   QVSRVR_API void TarvexGetTaskChannels(tTask* task, tStringList& channel, tStatus2& status);
   QVSRVR_API void TarvexGetDOInvertLines(tTask* task, const tStringList& channel, uint32_t& data, tStatus2& status);
   QVSRVR_API void TarvexGetDINumLines(tTask* task, uint32_t& data, tStatus2& status);
   QVSRVR_API void TarvexGetDONumLines(tTask* task, uint32_t& data, tStatus2& status);
   QVSRVR_API void TarvexGetCOOutputType(tTask* task, int32_t& data, tStatus2& status);
   QVSRVR_API void TarvexGetCOPulseHighTicks(tTask* task, uint32_t& data, tStatus2& status);
   QVSRVR_API void TarvexGetCOPulseLowTicks(tTask* task, uint32_t& data, tStatus2& status);
   QVSRVR_API void TarvexGetCOPulseHighTime(tTask* task, double& data, tStatus2& status);
   QVSRVR_API void TarvexGetCOPulseLowTime(tTask* task, double& data, tStatus2& status);
   QVSRVR_API void TarvexGetCOPulseDutyCyc(tTask* task, double& data, tStatus2& status);
   QVSRVR_API void TarvexGetCOPulseFreq(tTask* task, double& data, tStatus2& status);
}
