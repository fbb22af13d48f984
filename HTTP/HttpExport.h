#pragma once
// Marks what libHTTP.so exports: the client interface, its records and the
// two exception classes. Everything else is hidden.
#define HTTP_API __attribute__((visibility("default")))
