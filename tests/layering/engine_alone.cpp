// Linked from the engine's own objects and the libraries it is built on, no
// backend: it links only while no part of the engine needs a symbol that
// only a backend defines.
int main() { return 0; }
