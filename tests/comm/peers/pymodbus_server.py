#!/usr/bin/python3
"""A plain Modbus server of pymodbus for the access library's peer tests.

pymodbus_server.py tcp            Modbus TCP on 127.0.0.1, a free port
pymodbus_server.py rtu <device>   Modbus RTU on a serial device (19200 8N1)

Unit 1 holds 200 holding registers, all 0. Prints "tcp <port>" or "rtu", then "ready"
once it serves; ends on SIGTERM.
"""
import asyncio
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer


def context():
    store = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [0] * 200), zero_mode=True)
    return ModbusServerContext(slaves={1: store}, single=False)


async def main():
    logging.basicConfig(level=logging.CRITICAL)
    if sys.argv[1] == "tcp":
        server = ModbusTcpServer(context(), framer=ModbusSocketFramer, address=("127.0.0.1", 0))
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        print("tcp", server.server.sockets[0].getsockname()[1])
    else:
        server = ModbusSerialServer(context(), framer=ModbusRtuFramer, port=sys.argv[2], baudrate=19200,
                                    bytesize=8, parity="N", stopbits=1, timeout=0.05)
        await server.start()
        if server.transport is None:
            print("cannot open", sys.argv[2])
            sys.exit(1)
        print("rtu")
        task = None
    print("ready", flush=True)
    while True:
        await asyncio.sleep(3600)


asyncio.run(main())
