# The 32-bit Windows build as a host developer gets it: installed into a
# folder, a host project configured with the same MinGW-w64 toolchain finds
# it with find_package, and the hosts run under Wine beside the DLLs.
#   cmake -DBUILD=<build> -DSOURCE=<source> -DWORK=<folder> -DEXPECTED=<list file> -DCALLS=<file>
#         -DTOOLCHAIN=<toolchain file> -DEMULATOR=<wine runner> -DWINEPREFIX=<prefix> -P CheckWindowsInstall.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallTree.cmake)
set(stage ${WORK}/stage)
qv_install_and_check(${BUILD} ${WORK} ${stage} ${EXPECTED})
# The Wine prefix of the build's tests, made already.
set(ENV{WINEPREFIX} ${WINEPREFIX})
qv_build_and_run_consumers(${stage} ${SOURCE} ${WORK} cmake "${EMULATOR}" -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
qv_check_consumer_calls(${CALLS} ${stage}/bin pe ${qv_consumer_build})
file(REMOVE_RECURSE ${WORK})
