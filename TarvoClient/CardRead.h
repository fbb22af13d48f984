#pragma once
// The card read every page starts with.
#include <string>

class HttpInterface;
class CTarvoClientApp;

// Reads the card on the terminal for `city` (a Shenzhen card through the
// front-end's scripts) into the application's card number and balance.
void ReadCardForCity(HttpInterface& http, const std::string& city, const std::string& action, CTarvoClientApp& app);
