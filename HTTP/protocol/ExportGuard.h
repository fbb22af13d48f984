#pragma once
// Runs the body of an exported member: MyRunTimeError (and its subclass) pass
// through unchanged, any other exception becomes MyRunTimeError(850002).
// Both guards first make sure the library's state is built
// (EnsureLibraryLoaded).
#include <exception>
#include <utility>

#include "city/CityLibrary.h"
#include "terminal/MyRunTimeError.h"

template <class Body>
decltype(auto) GuardExport(Body&& body) {
  try {
    EnsureLibraryLoaded();
    return std::forward<Body>(body)();
  } catch (const MyRunTimeError&) {
    throw;
  } catch (...) {
    throw MyRunTimeError(850002);
  }
}

// For members that report through a result: any exception gives `onFailure`.
template <class Result, class Body>
Result GuardResult(Result onFailure, Body&& body) noexcept {
  try {
    EnsureLibraryLoaded();
    return std::forward<Body>(body)();
  } catch (...) {
    return onFailure;
  }
}
