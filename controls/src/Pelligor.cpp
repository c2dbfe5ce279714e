// The controls are added to this library one file per class; this unit keeps the library
// buildable while it holds none.
