# The public headers: what a host includes (the facade, the C interface, the version
# functions, the status, the driver call wrappers, the platform's trace and
# its sink), the headers those include, and the simulated driver's test
# control; paths below source/. They are
# installed below include/qvsrvru (cmake/QvInstall.cmake), and the package
# check builds every one of them alone against the installed tree.
set(QV_PUBLIC_HEADERS
  qvsrvr/include/qvsrvru/tIOManager.h
  qvsrvr/include/qvsrvru/qvsrvru.h
  qvsrvr/include/qvsrvru/version.h
  qvsrvr/include/qvsrvru/nMiniDAQ.h
  qvsrvr/include/qvsrvru/qvsrvrExport.h
  platform/status/include/qvsrvru/tStatus2.h
  platform/status/include/qvsrvru/tSSVersion.h
  platform/status/include/qvsrvru/qvPlatformExport.h
  platform/tarvex/include/qvsrvru/tarvex/nTarvexTypes.h
  platform/tarvex/include/qvsrvru/tarvex/tarvexExport.h
  platform/tarvex/include/qvsrvru/tarvex/nTarvexTesting.h
  platform/services/tTrace.h
  platform/services/nPALMemory.h
  platform/services/nThreadSafety.h
  platform/services/nPALContainers.h
  platform/status/nPALStatusCodes.h
  platform/strings/tCaseInsensitiveBasicString.h
  platform/strings/nCaseFolding.h
  platform/strings/nUnicode.h)
