// Stands in front of libjpeg's own header in the Windows build.
//
// JUCE includes <jpeglib.h> inside a namespace of its own, after <windows.h> has declared
// ::boolean (rpcndr.h). libjpeg's Windows configuration then skips its own typedef, yet JUCE's
// MinGW path names jpeglibNamespace::boolean. Declaring the same type (rpcndr.h's, which the
// library was compiled with) inside that namespace satisfies both.
typedef unsigned char boolean;
#include_next <jpeglib.h>
