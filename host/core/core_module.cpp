// Core of the host layer.
