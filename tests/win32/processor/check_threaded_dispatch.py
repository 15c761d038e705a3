#!/usr/bin/env python3
"""Checks in a built DLL that the slice runner dispatches threaded.

Reads the runner's table of 256 entry addresses and its code, and follows
every path from each entry. An entry must reach an indirect jump (the
dispatch of the next instruction) and, on the way there, call nothing
directly (only the memory callbacks, through their pointers) and leave the
stack pointer alone: no call and return per instruction, no stack growth
over a slice. The entries must also not share one central jump, which is
what a compiler makes of labels as values when it optimises for size.

usage: check_threaded_dispatch.py OBJDUMP DLL
"""

import re
import subprocess
import sys

RUNNER = "runSliceInstructions"
TABLE_SUFFIX = "E7ENTRIES"
ENTRY_COUNT = 256
# Tail merging may let a few entries share a jump; a central one serves all.
MINIMUM_DISPATCH_JUMPS = ENTRY_COUNT // 2

SYMBOL = re.compile(r"\(sec\s+(\d+)\).*\(ty\s+(\w+)\).*\s0x([0-9a-f]+)\s+(\S+)$")
SECTION = re.compile(r"^\s*(\d+)\s+(\S+)\s+[0-9a-f]+\s+([0-9a-f]+)\s")
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$")
LABEL = re.compile(r"^[0-9a-f]+ <(.*)>:$")
DIRECT_TARGET = re.compile(r"^([0-9a-f]+)\b")
ESP_CHANGES = {"push", "pop", "pushl", "popl", "pusha", "popa", "pushf", "popf", "leave", "enter"}


class CheckFailed(Exception):
    pass


def run(objdump, *arguments):
    return subprocess.run([objdump, *arguments], check=True, capture_output=True, text=True).stdout


def section_addresses(objdump, dll):
    """COFF section numbers (from 1) to their virtual addresses."""
    addresses = {}
    for line in run(objdump, "-h", dll).splitlines():
        match = SECTION.match(line)
        if match:
            addresses[int(match.group(1)) + 1] = int(match.group(3), 16)
    return addresses


def find_symbols(objdump, dll):
    sections = section_addresses(objdump, dll)
    runner = table = None
    for line in run(objdump, "-t", dll).splitlines():
        match = SYMBOL.search(line)
        if not match or RUNNER not in match.group(4):
            continue
        address = sections[int(match.group(1))] + int(match.group(3), 16)
        if match.group(4).endswith(TABLE_SUFFIX):
            table = address
        elif match.group(2) == "20":  # a function
            runner = match.group(4)
    if runner is None or table is None:
        raise CheckFailed(f"no {RUNNER} with its table of entries among the symbols (stripped, or not threaded?)")
    return runner, table


def read_table(objdump, dll, table):
    dump = run(objdump, "-s", f"--start-address={table:#x}", f"--stop-address={table + 4 * ENTRY_COUNT:#x}", dll)
    data = bytearray()
    for line in dump.splitlines():
        fields = line.split()
        if len(fields) > 1 and re.fullmatch(r"[0-9a-f]{8}", fields[0]):
            for word in fields[1:5]:
                if re.fullmatch(r"[0-9a-f]{2,8}", word):
                    data += bytes.fromhex(word)
    if len(data) < 4 * ENTRY_COUNT:
        raise CheckFailed(f"the table of entries holds {len(data)} bytes, not {4 * ENTRY_COUNT}")
    return [int.from_bytes(data[4 * i:4 * i + 4], "little") for i in range(ENTRY_COUNT)]


def read_runner(objdump, dll, runner):
    """Address -> (mnemonic, operands) of the runner's instructions, in order."""
    code = {}
    inside = False
    for line in run(objdump, "-d", "--no-show-raw-insn", dll).splitlines():
        label = LABEL.match(line)
        if label:
            if inside:
                break
            inside = label.group(1) == runner
            continue
        match = INSTRUCTION.match(line) if inside else None
        if match:
            code[int(match.group(1), 16)] = (match.group(2), match.group(3).strip())
    if not code:
        raise CheckFailed(f"no code found for {runner}")
    return code


def successors(address, instruction, following):
    mnemonic, operands = instruction
    if mnemonic.startswith("ret") or (mnemonic.startswith("jmp") and operands.startswith("*")):
        return []
    target = DIRECT_TARGET.match(operands)
    if mnemonic.startswith("jmp"):
        return [int(target.group(1), 16)]
    if mnemonic.startswith("j") and target:
        return [int(target.group(1), 16), following[address]]
    return [following[address]]


def is_dispatch(instruction):
    mnemonic, operands = instruction
    return mnemonic.startswith("jmp") and operands.startswith("*")


def fault_of(instruction):
    mnemonic, operands = instruction
    if mnemonic.startswith("call") and not operands.startswith("*"):
        return "calls a function directly"
    if mnemonic.startswith("call") and re.search(r"\(,%\w+,4\)", operands):
        return "calls through a table"
    if mnemonic in ESP_CHANGES or operands.endswith(",%esp"):
        return "moves the stack pointer"
    return None


def check(objdump, dll):
    runner, table = find_symbols(objdump, dll)
    entries = read_table(objdump, dll, table)
    code = read_runner(objdump, dll, runner)
    addresses = sorted(code)
    following = dict(zip(addresses, addresses[1:] + [None]))

    problems = []
    dispatches = set()
    for opcode, entry in enumerate(entries):
        if entry not in code:
            problems.append(f"entry 0x{opcode:02X} at {entry:#x} is not an instruction of {runner}")
            continue
        # Every instruction on the way to the next dispatch, whatever branches
        # the entry takes; paths that end in the return (the slice's end) may
        # restore the stack.
        reached, pending, graph = set(), [entry], {}
        while pending:
            address = pending.pop()
            if address in reached:
                continue
            if address is None or address not in code:
                problems.append(f"entry 0x{opcode:02X} leaves {runner} at {address}")
                break
            reached.add(address)
            graph[address] = successors(address, code[address], following)
            pending.extend(graph[address])
        towards_dispatch = {a for a in reached if is_dispatch(code[a])}
        changed = True
        while changed:
            changed = False
            for address, nexts in graph.items():
                if address not in towards_dispatch and any(n in towards_dispatch for n in nexts):
                    towards_dispatch.add(address)
                    changed = True
        if entry not in towards_dispatch:
            problems.append(f"entry 0x{opcode:02X} never reaches an indirect jump")
        for address in sorted(towards_dispatch):
            fault = fault_of(code[address])
            if fault:
                problems.append(f"entry 0x{opcode:02X} {fault} at {address:#x}: {' '.join(code[address])}")
        dispatches |= {a for a in towards_dispatch if is_dispatch(code[a])}

    if len(dispatches) < MINIMUM_DISPATCH_JUMPS:
        shared = f"{len(dispatches)} indirect jump" + ("" if len(dispatches) == 1 else "s")
        problems.append(f"the {ENTRY_COUNT} entries share {shared}: a central dispatch")
    for problem in problems[:20]:
        print("FAIL", problem)
    if problems:
        raise CheckFailed(f"{len(problems)} problems in {runner}")
    print(f"ok   {ENTRY_COUNT} entries of {runner} each end in one of {len(dispatches)} indirect jumps, "
          "with no direct call and no stack movement on the way")


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        check(sys.argv[1], sys.argv[2])
    except (CheckFailed, subprocess.CalledProcessError, OSError) as failure:
        print(f"FAIL {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
