// Engines of the library.
