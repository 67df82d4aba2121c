// The resource library's pictures are compiled in by Qt's resource compiler;
// this file only gives the library a translation unit of its own.
