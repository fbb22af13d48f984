#pragma once
// A page's script for the page host, one statement a line:
//
//   # a comment
//   create ComProbe.Probe          the object of a ProgID, as <object> does
//   call Echo "text" 42 empty      a method; arguments: "quoted text" (with
//                                  escapes \" \\ \xHH), decimal integers, empty
//   get Name                       a property
//   expect "text"                  the last out value must be this
//   expect-hr S_FALSE              the last result must be this (a name or
//                                  0xHHHHHHHH)
//   release                        releases the object, unloads if allowed
//
// Every call prints "Name -> RESULT (0xHHHHHHHH) value"; the object is
// released at the end. Exit status: 0 all ran, 1 an expectation failed,
// 2 a malformed script, 3 the object could not be created.
#include <iosfwd>

namespace pagehost {

class PageHost;

int RunPageScript(std::istream& script, std::ostream& out, PageHost& host);

}  // namespace pagehost
