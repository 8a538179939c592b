// The unit that builds the precompiled header every test executable shares; it holds no code.
