// Entry of libapp.so; the toolkit view loads this library and calls the entry.
