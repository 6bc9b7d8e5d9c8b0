# The driver call layer: wrappers, capture and scaling strategies.
list(APPEND QVSRVR_SOURCES
)
