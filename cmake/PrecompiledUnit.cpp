// The unit the libraries' precompiled header is built with; it has no code of its own.
