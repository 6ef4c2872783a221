#pragma once
// `meru --get-model [tiny|base|small]`: downloads a speech model for local
// recognition into the per-user data folder, showing its progress, and
// says where it went. The size defaults to the one recognition.model_file
// of meru.toml names, else base; network.ca_file and network.timeout_s
// apply. MERU_MODEL_URL names a mirror, MERU_MODEL_SHA1 that mirror's
// checksum. Returns the exit status: 0 when the model is installed (or
// already was), 1 when not.
#include <string>

int get_model(const std::string& size);
