// DllMain of a module on Windows. A module includes this header in exactly
// one of its source files, after defining
//    bool nModuleEntry::load() noexcept;        // DLL_PROCESS_ATTACH
//    void nModuleEntry::unload() noexcept;      // DLL_PROCESS_DETACH
//    bool nModuleEntry::threadAttach() noexcept; void nModuleEntry::threadDetach() noexcept;
#pragma once

#include <windows.h>

namespace nModuleEntry
{
   bool load() noexcept;
   void unload() noexcept;
   bool threadAttach() noexcept;
   void threadDetach() noexcept;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
   switch (reason)
   {
   case DLL_PROCESS_ATTACH: return nModuleEntry::load() ? TRUE : FALSE;
   case DLL_PROCESS_DETACH: nModuleEntry::unload(); return TRUE;
   case DLL_THREAD_ATTACH: return nModuleEntry::threadAttach() ? TRUE : FALSE;
   case DLL_THREAD_DETACH: nModuleEntry::threadDetach(); return TRUE;
   default: return TRUE;
   }
}
