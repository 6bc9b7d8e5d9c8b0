# The acquisition engine and the channel kinds.
list(APPEND QVSRVR_SOURCES
)
