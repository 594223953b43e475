// The local stand-in for the maker's web services.
int main() { return 0; }
