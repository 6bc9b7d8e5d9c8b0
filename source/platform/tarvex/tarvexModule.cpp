// Placeholder module entry of tarvex.mnd.
