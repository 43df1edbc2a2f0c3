"""The interpreter exits cleanly while daemon threads are still inside long calls: it ends each
thread as it asks for the interpreter lock, and that has to pass through the binding."""
import subprocess
import sys
import textwrap

# Dropped as the interpreter finalises, it waits there with the lock given up: the threads end
# their calls meanwhile, and ask for the lock during finalisation. Kept by a module of its own,
# which finalisation releases, unlike the main module the threads use.
LINGER = textwrap.dedent('''
    import sys
    import time
    import types

    class Linger:
        def __del__(self, sleep=time.sleep):
            sleep(1.0)

    lingering = types.ModuleType("lingering")
    lingering.linger = Linger()
    sys.modules["lingering"] = lingering
    del lingering
''')

# Each daemon thread repeats one long call; the main thread exits once every thread has
# finished one, so that each is inside its next call as the interpreter finalises, and ends it
# while finalisation lingers.
SCRIPT = textwrap.dedent('''
    import random
    import sys
    import threading
    import time

    import velmor

    XSD = """<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
      <xs:simpleType name="hostile">
        <xs:restriction base="xs:string"><xs:pattern value="[ab]*a[ab]{2000}"/></xs:restriction>
      </xs:simpleType>
      <xs:element name="list"><xs:complexType><xs:sequence>
        <xs:element name="v" type="hostile" maxOccurs="unbounded"/>
      </xs:sequence></xs:complexType></xs:element>
    </xs:schema>"""
    rng = random.Random(7)
    VALUE = "".join(rng.choice("ab") for _ in range(4_000))
    DOC = "<list>" + f"<v>{VALUE}</v>" * 4 + "</list>"
    def type_chain(count, prefix=""):
        return ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">'
                + "".join(f'<xs:complexType name="{prefix}t{i}"><xs:sequence><xs:element name="a" type="xs:string"/>'
                          f'<xs:element name="b" type="{prefix}t{max(i - 1, 0)}" minOccurs="0"/></xs:sequence>'
                          '</xs:complexType>' for i in range(count))
                + "</xs:schema>")

    # Many small types: a build of some tenths of a second.
    TYPES = type_chain(10_000)
    INCLUDES = ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">'
                + "".join(f'<xs:include schemaLocation="d{i}.xsd"/>' for i in range(100)) + "</xs:schema>")

    schemas = velmor.SchemaSet.from_string(XSD)
    hostile = schemas.type("hostile")
    calls = {
        "validate": lambda: schemas.validate(DOC),
        "decode": lambda: schemas.decode(DOC, lax=True),
        "read_typed": lambda: schemas.read_typed(DOC),
        "iter_typed": lambda: list(schemas.iter_typed(DOC)),
        "Type.validate": lambda: hostile.is_valid(VALUE * 4),
        "build": lambda: velmor.SchemaSet.from_string(TYPES),
        "load": lambda: velmor.load_string(TYPES),
        # The resolver takes the lock back in the middle of the build, once per document.
        "resolver": lambda: velmor.load_string(
            INCLUDES, resolver=lambda location, base: type_chain(100, location[:-len(".xsd")])),
    }
    once = {name: threading.Event() for name in calls}

    def repeat(name):
        while True:
            calls[name]()
            once[name].set()

    for name in calls:
        threading.Thread(target=repeat, args=(name,), daemon=True).start()
    for event in once.values():
        event.wait()
''') + LINGER


def test_daemon_threads_inside_long_calls_let_the_interpreter_exit():
    # A few runs: each exit catches the threads at other points of their work.
    for _ in range(3):
        result = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True, timeout=300)
        assert (result.returncode, result.stderr) == (0, "")


# Daemon threads that build and validate in short calls, the interpreter exiting at once while
# they run: whatever the process keeps for every build (the built-in components, the memos of
# patterns and expressions) must still stand while the exit destroys what it destroys.
SHORT_CALLS = textwrap.dedent('''
    import sys
    import threading

    import velmor

    XS = "http://www.w3.org/2001/XMLSchema"

    def patterned(i):
        return (f"<xs:schema xmlns:xs='{XS}'><xs:simpleType name='p'><xs:restriction base='xs:string'>"
                f"<xs:pattern value='[a-z]{{{i % 50}}}x{i}'/></xs:restriction></xs:simpleType>"
                "<xs:element name='e' type='p'/></xs:schema>")

    # About a tenth of a second each: several are under way when the exit comes.
    MEDIUM = (f"<xs:schema xmlns:xs='{XS}'>" + "".join(
        f"<xs:complexType name='t{k}'><xs:sequence><xs:element name='c{k}' type='p{k % 40}' minOccurs='0'/>"
        f"</xs:sequence></xs:complexType><xs:element name='e{k}' type='t{k}'/>" for k in range(3000)) + "".join(
        f"<xs:simpleType name='p{k}'><xs:restriction base='xs:string'><xs:pattern value='[a-z]{{{k}}}-q'/>"
        "</xs:restriction></xs:simpleType>" for k in range(40)) + "</xs:schema>")

    def build(i):
        velmor.load_string(patterned(i))

    def medium(i):
        velmor.load_string(MEDIUM)

    def validate(i):
        schemas = velmor.SchemaSet.from_string(patterned(i))
        schemas.validate("<e>" + "a" * (i % 50) + f"x{i}</e>")
        schemas.decode("<e>nope</e>", lax=True)

    started = threading.Semaphore(0)

    def repeat(call):
        i = 0
        while True:
            call(i)
            if i == 0:
                started.release()
            i += 1

    calls = [medium] * 4 + [build, validate]
    for call in calls:
        threading.Thread(target=repeat, args=(call,), daemon=True).start()
    for _ in calls:
        started.acquire()
''')


def test_the_interpreter_exits_while_daemon_threads_build_and_validate():
    for _ in range(10):
        result = subprocess.run([sys.executable, "-c", SHORT_CALLS], capture_output=True, text=True, timeout=300)
        assert (result.returncode, result.stderr) == (0, "")


# A resolver that gives the lock up (here by sleeping) and asks for it again only once the
# interpreter is finalising: the interpreter ends the thread inside the resolver, and the unwind
# crosses the binding's frames without the lock.
RESOLVER_WAKES_AT_EXIT = textwrap.dedent('''
    import threading
    import time

    import velmor

    inside = threading.Event()

    def resolver(location, base):
        inside.set()
        time.sleep(0.5)
        return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'/>"

    def build():
        velmor.load_string("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                           "<xs:include schemaLocation='a.xsd'/></xs:schema>", resolver=resolver)

    threading.Thread(target=build, daemon=True).start()
    inside.wait()
''') + LINGER


def test_a_thread_ended_inside_a_resolver_leaves_without_the_lock():
    result = subprocess.run([sys.executable, "-c", RESOLVER_WAKES_AT_EXIT], capture_output=True, text=True,
                            timeout=60)
    assert (result.returncode, result.stderr) == (0, "")
