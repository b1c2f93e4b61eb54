/* A stand-in binary of a device server: carries the servers' version marker. */
int main(void)
{
    return 0;
}
